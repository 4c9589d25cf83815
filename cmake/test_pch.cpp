// The program that builds the tests' precompiled header (cmake/zav.cmake); it
// holds no tests of its own.
