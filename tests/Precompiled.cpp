// Compiled only so that the test framework's header is precompiled once per
// build; the test targets reuse it (tests/CMakeLists.txt).
