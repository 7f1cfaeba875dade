// The version hello.exe carries. Change it here: the next link sees that
// hello.rc brings this file in, and rebuilds the resources.
#define HELLO_VERSION_BINARY 1,0,0,0
#define HELLO_VERSION "1.0.0.0"
