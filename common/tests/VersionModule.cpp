// A loadable module that the version-information tests look up by name.
extern "C" int bncommon_test_module_marker() { return 42; }
