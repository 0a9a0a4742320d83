// Process entry; the desktop start-up lives in app/run.
int main() { return 0; }
