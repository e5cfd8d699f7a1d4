// A library in a bundle that exports no plug-in factory.
extern "C" __attribute__((visibility("default"))) int tulvo_not_a_plugin() { return 1; }
