// Stands in for the ONNX run time: only its SONAME and one symbol the
// stand-in engine needs, so the engine cannot load unless this one did first.
extern "C" __attribute__((visibility("default"))) int standin_runtime_version()
{
    return 1;
}
