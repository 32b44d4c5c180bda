// A scripted stand-in for zorvik-core (filled in with the bridge tests).
int main() { return 0; }
