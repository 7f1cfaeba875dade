// The version hello.exe carries. Change it here: the next build compiles
// hello.rc again and links the program with the new version.
#define HELLO_VERSION_BINARY 1,0,0,0
#define HELLO_VERSION "1.0.0.0"
