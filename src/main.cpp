// Process entry.
#include <malloc.h>

#include "app/application.h"

int main(int argc, char** argv) {
  // Large replies (lists of records, backup bundles) are written into buffers of several
  // megabytes, again and again. Kept in the heap and reused rather than mapped fresh and given
  // back each time, they cost no page faults; at most 64 MiB of free heap stays with the process.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  return ostrabel::run(argc, argv);
}
