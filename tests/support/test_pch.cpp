// The owner of the test files' shared precompiled header: it compiles nothing of its own.
