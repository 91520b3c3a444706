// A library for the loader tests to load.
extern "C" __attribute__((visibility("default"))) int LoaderProbeAnswer() { return 42; }
