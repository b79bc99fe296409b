// libResource.so: library entry.
