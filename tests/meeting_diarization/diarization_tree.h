/*
 * Builds a throwaway engine folder for the diarization tests in a unique directory under /tmp. It
 * holds copies of the scripted runtime and engine libraries and an embedding model file with a
 * short text. Its segmentation model's lines script the engine and name the record file the engine
 * writes. Tests rewrite the script, then read the record back either whole or as call names. The
 * destructor removes the whole directory.
 */
#pragma once

#include "meeting_diarization/diarization_engine.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace tovrelin::meeting_diarization {

namespace fs = std::filesystem;

// A private `diarization` tree built from the stand-in libraries.
class DiarizationTree {
public:
    explicit DiarizationTree(std::string const& folder_name = "diarization")
    {
        char pattern[] = "/tmp/tovrelin-diarization-XXXXXX";
        // mkdtemp fills in the XXXXXX of a writable array in place, hence a char array rather than
        // a string literal.
        m_root = mkdtemp(pattern);
        m_folder = m_root / folder_name;
        fs::create_directories(m_folder / "bin");
        fs::create_directories(m_folder / "segmentation");
        fs::create_directories(m_folder / "embedding");
        fs::copy_file(TOVRELIN_STANDIN_RUNTIME, m_folder / runtime_library_path);
        fs::copy_file(TOVRELIN_STANDIN_ENGINE, m_folder / engine_library_path);
        // An empty script still writes the record line, so a fresh tree is complete and loads.
        script({});
        std::ofstream(m_folder / embedding_model_path) << "embedding";
    }
    ~DiarizationTree() { fs::remove_all(m_root); }

    fs::path const& root() const { return m_root; }
    fs::path const& folder() const { return m_folder; }
    // The record lives in the root beside the folder, so removing or replacing the folder leaves
    // it in place.
    fs::path record() const { return m_root / "record.txt"; }

    // The segmentation model, which scripts the stand-in engine; it always
    // records what it saw.
    void script(std::vector<std::string> const& lines)
    {
        // Truncates and rewrites the whole model on each call, with the record line always first.
        std::ofstream out(m_folder / segmentation_model_path);
        out << "record=" << record().string() << '\n';
        for (auto const& line : lines)
            out << line << '\n';
    }

    std::vector<std::string> recorded() const
    {
        std::ifstream in(record());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The call names of the record, without their fields.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> names;
        for (auto const& line : recorded())
            names.push_back(line.substr(0, line.find(' ')));
        return names;
    }

private:
    fs::path m_root;
    fs::path m_folder;
};

inline DiarizationLoader loader_of(fs::path folder)
{
    return DiarizationLoader([folder] { return Result<fs::path>(folder); });
}

}
