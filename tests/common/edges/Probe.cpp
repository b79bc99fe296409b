// A consumer of the libraries that includes one header named at build time.
// It must build for an export header and fail for an internal one.
#include PROBE_HEADER

int main() { return 0; }
