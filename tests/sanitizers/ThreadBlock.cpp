// A library with thread-local data, opened by DynamicTlsExit: each thread's
// block of it is allocated with malloc when the thread first reads it.
extern "C" char* vlmBlockOfThisThread() {
    // 48 bytes: with the allocator's 16-byte header a block fills a 64-byte
    // chunk, and a thread's first chunk of that size starts a page.
    static thread_local char block[48];
    return block;
}
