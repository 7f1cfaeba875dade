/*
 * Writes a single fixed line to standard output; puts ends it with the newline.
 */
#include <stdio.h>

int main(void) {
    puts("Hello from a C program built by make.");
    return 0;
}
