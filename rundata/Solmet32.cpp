// libSolmet32.so: library entry.
