// A host process that keeps an engine bridge alive (filled in with the bridge tests).
int main() { return 0; }
