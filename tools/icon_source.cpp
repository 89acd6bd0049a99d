// Turns a PNG of the window's icon (8-bit RGBA, as rsvg-convert writes it)
// into C++ source defining its pixels for the SDL host, so that the program
// carries its icon as the Windows exe carries its icon resource.
// Usage: icon_source ICON.png OUTPUT.cpp
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the PNG into memory, walks its chunks for the size and the compressed pixels, inflates
// these with zlib, undoes the row filters and prints the result as a C++ array. The order matters:
// the header's size fixes the length of the inflated data, and filters can only be undone once it
// is whole. Any failed check ends the program here with status 1, so the code after a check can
// rely on it.
[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "icon_source: %s\n", why.c_str());
  std::exit(1);
}

// Widening each byte before its shift keeps a first byte of 0x80 or more from overflowing a signed
// int. The caller must have four bytes to read.
uint32_t BigEndian(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Returns the neighbour nearest to a + b - c, ties going to a, then b. For 10, 20, 12 the estimate
// is 18, so b, 20, wins.
int Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes each row's filter in place; rows are 1 + stride bytes, filter first.
void Unfilter(std::vector<unsigned char>& data, uint32_t height, uint32_t stride) {
  const int bpp = 4;
  // Top down and left to right, because a filter refers to bytes already restored. Neighbours
  // outside the image count as 0.
  for (uint32_t y = 0; y < height; ++y) {
    unsigned char* row = &data[y * (stride + 1)];
    const unsigned char* up = y ? row - (stride + 1) : nullptr;
    int filter = row[0];
    unsigned char* px = row + 1;
    const unsigned char* prev = up ? up + 1 : nullptr;
    for (uint32_t i = 0; i < stride; ++i) {
      // One pixel back, so the same colour channel of the pixel to the left.
      int a = i >= bpp ? px[i - bpp] : 0;
      int b = prev ? prev[i] : 0;
      int c = prev && i >= bpp ? prev[i - bpp] : 0;
      int add = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          add = a;
          break;
        case 2:
          add = b;
          break;
        case 3:
          add = (a + b) / 2;
          break;
        case 4:
          add = Paeth(a, b, c);
          break;
        default:
          Die("unknown PNG row filter " + std::to_string(filter));
      }
      // The sum wraps at 256, as PNG filters require: 250 + 10 gives 4.
      px[i] = static_cast<unsigned char>(px[i] + add);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Die("usage: icon_source ICON.png OUTPUT.cpp");
  std::ifstream in(argv[1], std::ios::binary);
  // A file that cannot be opened gives no bytes and fails as "not a PNG".
  std::vector<unsigned char> png((std::istreambuf_iterator<char>(in)), {});
  static const unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || !std::equal(SIGNATURE, SIGNATURE + 8, png.begin())) Die("not a PNG");
  uint32_t width = 0, height = 0;
  std::vector<unsigned char> packed;
  // A chunk is a length, a type, the body and a checksum: 12 bytes besides the body.
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = BigEndian(&png[at]);
    std::string type(png.begin() + at + 4, png.begin() + at + 8);
    const unsigned char* body = &png[at + 8];
    if (at + 12 + length > png.size()) Die("a cut PNG chunk");
    if (type == "IHDR") {
      width = BigEndian(body);
      height = BigEndian(body + 4);
      if (body[8] != 8 || body[9] != 6 || body[12] != 0) Die("not 8-bit RGBA without interlacing");
    } else if (type == "IDAT") {
      // The IDAT chunks are pieces of one zlib stream and must be joined before inflating.
      packed.insert(packed.end(), body, body + length);
    }
    at += 12 + length;
  }
  // A width still 0 also means no header chunk was found.
  if (!width || width != height || width > 256) Die("not a square icon of at most 256 pixels");
  uint32_t stride = width * 4;
  std::vector<unsigned char> data((stride + 1) * height);
  uLongf size = data.size();
  // zlib sets size to the bytes written, so too little pixel data is caught as well.
  if (uncompress(data.data(), &size, packed.data(), packed.size()) != Z_OK || size != data.size())
    Die("cannot inflate the PNG's pixels");
  Unfilter(data, height, stride);

  std::ofstream out(argv[2]);
  // A const at namespace scope is local to its source file unless declared extern.
  out << "// Made at build time by tools/icon_source.cpp from data/skarvel.svg.\n"
         "#include <cstdint>\n\nnamespace kit::host {\n"
      << "extern const int WINDOW_ICON_SIZE = " << width << ";\n"
      << "// 0xAARRGGBB, row by row.\nextern const uint32_t WINDOW_ICON[] = {\n";
  char word[16];
  for (uint32_t y = 0; y < height; ++y) {
    out << "   ";
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = &data[y * (stride + 1) + 1 + x * 4];
      // Alpha moves from last to first: bytes 11 22 33 FF become 0xFF112233.
      uint32_t argb = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      std::snprintf(word, sizeof word, " 0x%08X,", argb);
      out << word;
    }
    out << "\n";
  }
  out << "};\n}  // namespace kit::host\n";
  // The stream stays failed once an open or write fails, so a bad output path shows up here.
  if (!out) Die(std::string("cannot write ") + argv[2]);
  return 0;
}
