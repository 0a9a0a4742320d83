// Process entry.
#include "app/application.h"

int main(int argc, char** argv) { return ostrabel::run(argc, argv); }
