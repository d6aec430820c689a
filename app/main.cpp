// Placeholder until the headless game session lands.
int main() { return 0; }
