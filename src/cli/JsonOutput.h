#pragma once

#include <optional>
#include <string>
#include <vector>

// JSON for standard output: one object per line (per instrument, per port), built member by
// member. Texts that are not UTF-8 (an instrument's 8-bit characters) are taken as Latin-1.
namespace cli {

std::string JsonString(const std::string& text);

class JsonObject {
  public:
    JsonObject& Add(const std::string& key, const std::string& text);
    JsonObject& Add(const std::string& key, const char* text) {
        return Add(key, std::string(text));
    }
    JsonObject& Add(const std::string& key, long long number);
    JsonObject& Add(const std::string& key, int number) {
        return Add(key, static_cast<long long>(number));
    }
    JsonObject& Add(const std::string& key, bool value);
    JsonObject& Add(const std::string& key, const std::optional<long long>& number);
    JsonObject& AddNull(const std::string& key);
    // A member whose value is JSON already (an array, an object).
    JsonObject& AddJson(const std::string& key, const std::string& json);
    std::string Text() const { return "{" + members_ + "}"; }

  private:
    void Key(const std::string& key);
    std::string members_;
};

std::string JsonArray(const std::vector<std::string>& jsonItems);
std::string JsonStringArray(const std::vector<std::string>& texts);

}  // namespace cli
