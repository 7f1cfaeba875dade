/*
 * Prints one greeting line through puts, then reports success.
 */
#include <stdio.h>

int main(void) {
    puts("Hello from a C program built by CMake.");
    return 0;
}
