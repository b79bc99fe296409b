// Exports a function under its unmangled C name, returning 42.
extern "C" __attribute__((visibility("default"))) int PluginAnswer() { return 42; }
