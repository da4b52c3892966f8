#pragma once

#include <string>
#include <string_view>

// Windows-1252 and UTF-8. Text inside the program is UTF-8; files are Windows-1252
// when every character fits (as older files are), UTF-8 otherwise.
namespace dbfile {

enum class Encoding { Windows1252, Utf8 };

bool isAscii(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// Every character of the UTF-8 text has a Windows-1252 byte.
bool fitsWindows1252(std::string_view utf8);
// Characters without a Windows-1252 byte become '?'; check fitsWindows1252 first.
void appendWindows1252(std::string& out, std::string_view utf8);
// The same written at `out`, which has room for utf8.size() bytes: the end, or nullptr as
// soon as a character has no Windows-1252 byte.
char* fittingWindows1252(std::string_view utf8, char* out);
std::string toWindows1252(std::string_view utf8);
// The five bytes Windows-1252 leaves undefined map to U+0081 etc., so nothing is lost.
std::string fromWindows1252(std::string_view bytes);
void appendFromWindows1252(std::string& out, std::string_view bytes);
// The same into `out`, which has room for 3 * bytes.size() + 1 bytes; returns the end.
char* windows1252ToUtf8(std::string_view bytes, char* out);
// A character below U+10000 as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// What a reader has seen of a file's non-ASCII texts, to tell the file's encoding.
struct TextCounts {
    long long validUtf8 = 0;
    long long invalidUtf8 = 0;

    void note(std::string_view text); // ASCII texts count for neither
    void add(const TextCounts& other)
    {
        validUtf8 += other.validUtf8;
        invalidUtf8 += other.invalidUtf8;
    }
    // Windows-1252 when more non-ASCII texts are invalid UTF-8 than valid, or when there is
    // none; else UTF-8, and each invalid text alone is taken as Windows-1252.
    Encoding encoding() const
    {
        return validUtf8 == 0 || invalidUtf8 > validUtf8 ? Encoding::Windows1252 : Encoding::Utf8;
    }
};

// Chooses a file's encoding from all the texts that go into it. Windows-1252 is chosen
// only when a reader will take it back as Windows-1252: every character fits, and more
// non-ASCII texts are invalid UTF-8 as Windows-1252 bytes than valid (and a line decoded
// on its own, before the rest is seen, is not valid UTF-8 alone).
class EncodingChooser {
  public:
    void add(std::string_view utf8);
    // A text a reader decodes by itself, before it has seen the rest (the password).
    void addLineReadAlone(std::string_view utf8);
    // A text every character of which fits, given by its Windows-1252 bytes (a writer that
    // converts the texts as it goes counts them without converting them twice).
    void addWindows1252(std::string_view bytes);
    // The texts another chooser saw, as if they came after these.
    void add(const EncodingChooser& other);
    // False once a text ruled Windows-1252 out, whatever else comes.
    bool mayBeWindows1252() const { return allFit_ && !aloneLineAmbiguous_; }
    Encoding result() const;

  private:
    bool allFit_ = true;
    bool anyNonAscii_ = false;
    // Non-ASCII texts whose Windows-1252 bytes are not UTF-8, and those whose bytes are: a
    // reader takes a file for Windows-1252 only when the first are more.
    long long invalidAsUtf8_ = 0;
    long long validAsUtf8_ = 0;
    bool aloneLineAmbiguous_ = false;
    std::string bytes_; // reused for each text's Windows-1252 bytes
};

} // namespace dbfile
