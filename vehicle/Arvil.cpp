// libArvil.so: library entry.
