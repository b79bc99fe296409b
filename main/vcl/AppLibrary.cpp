// Keeps the program's library non-empty while its folders fill up.
namespace talmik7 { int AppLibraryAnchor = 0; }
