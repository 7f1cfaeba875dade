// Linked into the resweld executable only: the mingw-w64 start-up code
// expands wildcards in the command line when this is set, as gnatlink's
// callers expect of a Windows console tool.
extern "C" {
int _dowildcard = -1;
}
