/*
 * Helper executable entry point: forwards its arguments and returns run_diarization_helper's exit
 * status.
 */
#include "meeting_diarization/diarization_child.h"

int main(int argc, char** argv)
{
    return tovrelin::meeting_diarization::run_diarization_helper(argc, argv);
}
