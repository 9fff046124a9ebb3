// The floor for rewriting: pugixml loads the file and saves it, both with their default
// options, and does nothing else.
#include <cstdio>
#include <pugixml.hpp>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pugixml_baseline IN OUT\n");
    return 2;
  }
  pugi::xml_document doc;
  if (!doc.load_file(argv[1])) return 1;
  return doc.save_file(argv[2]) ? 0 : 1;
}
