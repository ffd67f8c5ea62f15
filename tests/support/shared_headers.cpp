// The program that makes the test programs' precompiled header; it is never run.
