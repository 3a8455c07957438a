// Catalogue walk benchmark: how much reading the films into records adds to parsing the XML.
//
// Generates a catalogue of 10 000 films and measures, best of several repetitions:
//   parse  - XmlDocument::LoadXml of the text alone;
//   walk   - the same load, then the catalogue client's walk: every `movie` child of the root
//            read into a new VODMovie with ReadNode and entered in a Dictionary under its id,
//            with the yield after each child.
// Prints both times and walk / parse; the goal is a ratio of at most 1.3. To show where the
// difference goes, it also times two partial walks: the yields alone (the `movies` children
// visited and yielded after, nothing read) and the records without the dictionary.
//
// Usage: catalogue_bench [films] [repetitions]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/dictionary.h"
#include "platform/core/threading.h"
#include "platform/core/xml.h"
#include "records/vodmovie.h"

namespace {

using Clock = std::chrono::steady_clock;

// One `movie` element per film, with the fifteen children in the order a server would likely
// write them, and text of the size a real catalogue carries.
std::string MakeCatalogue(int films) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<movies>\n";
  xml.reserve(static_cast<std::size_t>(films) * 1100);
  for (int i = 0; i < films; ++i) {
    const std::string n = std::to_string(i);
    xml += "  <movie>\n";
    xml += "    <id>film" + n + "</id>\n";
    xml += "    <title>The Film Number " + n + " &amp; Its Sequel</title>\n";
    xml += "    <director>Director " + std::to_string(i % 97) + "</director>\n";
    xml += "    <aspectratio>" + std::string(i % 3 ? "16:9" : "4:3") + "</aspectratio>\n";
    xml += "    <pricerent>" + std::to_string(2 + i % 5) + ".50</pricerent>\n";
    xml += "    <pricesale>" + std::to_string(9 + i % 7) + ".90</pricesale>\n";
    xml += "    <pricedvd>" + std::to_string(14 + i % 9) + ".95</pricedvd>\n";
    xml += "    <duration>" + std::to_string(80 + i % 60) + "</duration>\n";
    xml += "    <languages>en, fr, de</languages>\n";
    xml += "    <subtitles>en, fr, de, nl, es</subtitles>\n";
    xml +=
        "    <shortd>Eine kurze Beschreibung des Films Nummer " + n +
        ", in der die Handlung in zwei oder drei Sätzen erzählt wird, ohne das Ende zu verraten.</shortd>\n";
    xml += "    <shorte>A short description of film number " + n +
           ", telling the story in two or three sentences without giving the ending away.</shorte>\n";
    xml += "    <shortf>Une courte description du film numéro " + n +
           ", qui raconte l'histoire en deux ou trois phrases sans en dévoiler la fin.</shortf>\n";
    xml += "    <trailer>http://stream.lumetra.example/trailers/film" + n + ".mov</trailer>\n";
    xml += "    <sample>http://stream.lumetra.example/samples/film" + n + ".mov</sample>\n";
    xml += "  </movie>\n";
  }
  xml += "</movies>\n";
  return xml;
}

double Parse(const std::string& text) {
  const auto start = Clock::now();
  platform::XmlDocument doc;
  doc.LoadXml(text);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (doc.ChildCount() == 0) std::abort();
  return seconds;
}

enum class Walk { kYieldsOnly, kRecords, kRecordsAndDictionary };

// The catalogue client's walk over a loaded document, timed together with the load.
double ParseAndWalk(const std::string& text, std::size_t expected, Walk walk = Walk::kRecordsAndDictionary) {
  const auto start = Clock::now();
  platform::XmlDocument doc;
  doc.LoadXml(text);
  std::vector<std::shared_ptr<VODMovie>> list;
  platform::Dictionary<std::shared_ptr<VODMovie>> dict;
  const platform::XmlNode root = doc.Child(0);
  if (root.Name() == "movies") {
    const int32_t count = root.ChildCount();
    for (int32_t i = 0; i < count; ++i) {
      const platform::XmlNode child = root.Child(i);
      if (walk != Walk::kYieldsOnly && child.Name() == "movie") {
        auto movie = std::make_shared<VODMovie>();
        movie->ReadNode(child, nullptr);
        list.push_back(movie);
        if (walk == Walk::kRecordsAndDictionary) dict.Value(movie->id, movie);
      }
      platform::YieldToNextThread();
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::size_t keys = walk == Walk::kRecordsAndDictionary ? expected : 0;
  if (walk != Walk::kYieldsOnly &&
      (list.size() != expected || static_cast<std::size_t>(dict.Count()) != keys)) {
    std::fprintf(stderr, "walk read %zu records, %d keys; expected %zu\n", list.size(), dict.Count(),
                 expected);
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int films = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::string text = MakeCatalogue(films);

  double parse = 1e9;
  double walk = 1e9;
  double yields_only = 1e9;
  double records = 1e9;
  const auto n = static_cast<std::size_t>(films);
  // Alternate the two, so that a slow phase of the machine weighs on both alike.
  for (int r = 0; r < repetitions; ++r) {
    parse = std::min(parse, Parse(text));
    walk = std::min(walk, ParseAndWalk(text, n));
    yields_only = std::min(yields_only, ParseAndWalk(text, n, Walk::kYieldsOnly));
    records = std::min(records, ParseAndWalk(text, n, Walk::kRecords));
  }
  std::printf("catalogue: %d films, %.1f MiB of XML, best of %d\n", films, text.size() / 1048576.0,
              repetitions);
  std::printf("  parse only:         %8.2f ms\n", parse * 1e3);
  std::printf("  parse and records:  %8.2f ms\n", walk * 1e3);
  std::printf("  ratio:              %8.2f (goal: at most 1.30)\n", walk / parse);
  std::printf("for diagnosis, parse and:\n");
  std::printf("  the root's children visited, no records:  %8.2f ms\n", yields_only * 1e3);
  std::printf("  records without the dictionary:           %8.2f ms\n", records * 1e3);
  return 0;
}
