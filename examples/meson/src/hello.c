/*
 * Greets on standard output and exits 0, whatever puts returns.
 */
#include <stdio.h>

int main(void) {
    puts("Hello from a C program built by Meson.");
    return 0;
}
