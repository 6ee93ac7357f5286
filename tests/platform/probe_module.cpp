// A library for the loading tests.
extern "C" __attribute__((visibility("default"))) int ProbeAnswer() { return 42; }
extern "C" __attribute__((visibility("default"))) int Ordinal7() { return 7; }
