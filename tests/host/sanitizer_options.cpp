// The test processes preload the modem-line library; the address sanitizer would
// otherwise insist on coming first among the preloaded libraries.
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }
