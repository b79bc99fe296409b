// libKavrin32.so: library entry.
