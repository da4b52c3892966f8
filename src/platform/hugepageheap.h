#pragma once

// A table of half a million records lives in millions of small allocations. With the heap in
// huge pages, forking the program for a recovery copy copies a few hundred page-table entries
// instead of tens of thousands (about 0.5 ms instead of 9 ms at 500,000 x 32), and memory use
// stays the same. glibc reads its tunables only as a program starts, so the program starts
// itself once more with the heap's tunable set.
namespace hugepageheap {

// Called first thing in main(). In the first start: execs the program again with the tunable
// set, and returns only if that failed. In the second: gives the environment back as it was,
// so that programs started from this one are not affected.
void restartWithHugePages(char** argv);

} // namespace hugepageheap
