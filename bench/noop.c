/* The child that does nothing, so that only the parent's cost is left. */
int main(void) {
    return 0;
}
