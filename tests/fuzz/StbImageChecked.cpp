// stb_image's decoders compiled into picture_fuzz with the fuzzer's coverage
// and AddressSanitizer: the client's calls resolve to this copy of the header
// the system library is built from, so the fuzzer sees inside the decoders and
// a read or write out of bounds there is caught where it happens.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
