/*
 * Turns a key name from a script into the code the BIOS would give. keyCodeFor() first strips
 * modifier prefixes from the front and collects them. What is left takes one of two paths: a
 * single character is looked up with its case in the US layout, anything longer is lowered and
 * matched as a named or function key. Both paths lead to biosKeyForKeyDown(), and a name that
 * matches nothing gives nullopt. The tables are constant, so no state passes from one call to the
 * next.
 */
#include "host/keys/script_keys.h"

#include <cctype>
#include <string>

#include "host/keys/bios_keys.h"

namespace host {

namespace {

using K = PhysicalKey;

struct NamedKey {
    std::string_view name;
    PhysicalKey key;
};

constexpr NamedKey namedKeys[] = {
    {"esc", K::escape}, {"enter", K::enter}, {"space", K::space}, {"tab", K::tab}, {"backspace", K::backspace},
    {"up", K::up},      {"down", K::down},   {"left", K::left},   {"right", K::right}, {"home", K::home},
    {"end", K::end},    {"pgup", K::pageUp}, {"pgdn", K::pageDown}, {"ins", K::insert}, {"del", K::del},
};

constexpr PhysicalKey functionKeys[] = {K::f1, K::f2, K::f3, K::f4,  K::f5,  K::f6,
                                        K::f7, K::f8, K::f9, K::f10, K::f11, K::f12};

// The US layout: the key, then the character without and with Shift.
struct CharKey {
    PhysicalKey key;
    char plain, shifted;
};

// No character stands in two rows, so the order of the rows does not affect the result. The blank
// has no row: a script writes it as "space".
constexpr CharKey charKeys[] = {
    {K::digit1, '1', '!'},       {K::digit2, '2', '@'},       {K::digit3, '3', '#'},     {K::digit4, '4', '$'},
    {K::digit5, '5', '%'},       {K::digit6, '6', '^'},       {K::digit7, '7', '&'},     {K::digit8, '8', '*'},
    {K::digit9, '9', '('},       {K::digit0, '0', ')'},       {K::minus, '-', '_'},      {K::equals, '=', '+'},
    {K::q, 'q', 'Q'},            {K::w, 'w', 'W'},            {K::e, 'e', 'E'},          {K::r, 'r', 'R'},
    {K::t, 't', 'T'},            {K::y, 'y', 'Y'},            {K::u, 'u', 'U'},          {K::i, 'i', 'I'},
    {K::o, 'o', 'O'},            {K::p, 'p', 'P'},            {K::leftBracket, '[', '{'}, {K::rightBracket, ']', '}'},
    {K::a, 'a', 'A'},            {K::s, 's', 'S'},            {K::d, 'd', 'D'},          {K::f, 'f', 'F'},
    {K::g, 'g', 'G'},            {K::h, 'h', 'H'},            {K::j, 'j', 'J'},          {K::k, 'k', 'K'},
    {K::l, 'l', 'L'},            {K::semicolon, ';', ':'},    {K::apostrophe, '\'', '"'}, {K::grave, '`', '~'},
    {K::backslash, '\\', '|'},   {K::z, 'z', 'Z'},            {K::x, 'x', 'X'},          {K::c, 'c', 'C'},
    {K::v, 'v', 'V'},            {K::b, 'b', 'B'},            {K::n, 'n', 'N'},          {K::m, 'm', 'M'},
    {K::comma, ',', '<'},        {K::period, '.', '>'},       {K::slash, '/', '?'},
};

std::string lowered(std::string_view text) {
    std::string out(text);
    // A char outside ASCII can be negative, which tolower() does not accept, hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<pc::KeyCode> characterKey(char c, KeyModifiers mods) {
    for (const CharKey& key : charKeys) {
        const bool shifted = key.shifted == c;
        if (key.plain != c && !shifted) continue;
        // A shifted character brings its own Shift: "A" and "shift+a" both end with Shift set on
        // the same key.
        mods.shift = shifted || mods.shift;
        const KeyDownResult result = biosKeyForKeyDown(key.key, key.plain, mods);
        if (result.handled) return result.code;
        // What comes as text in a window: the character on the key.
        return pc::KeyCode{static_cast<std::uint8_t>(mods.shift ? key.shifted : key.plain), pcScanCode(key.key)};
    }
    return std::nullopt;
}

// "f12" gives n = 1, then 12, and so functionKeys[11]. A leading zero as in "f01" is refused, and
// the limit of three characters keeps n below 100.
std::optional<PhysicalKey> functionKey(const std::string& name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f' || name[1] == '0') return std::nullopt;
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
        n = n * 10 + (name[i] - '0');
    }
    if (n < 1 || n > 12) return std::nullopt;
    return functionKeys[n - 1];
}

std::optional<PhysicalKey> namedKey(const std::string& name) {
    for (const NamedKey& named : namedKeys)
        if (named.name == name) return named.key;
    return functionKey(name);
}

}  // namespace

std::optional<pc::KeyCode> keyCodeFor(std::string_view name) {
    KeyModifiers mods;
    for (;;) {
        const std::string head = lowered(name.substr(0, 6));
        // At least one character must follow a prefix, so "ctrl++" is Ctrl with the character +,
        // and a bare "shift+" is not taken apart. Prefixes may come in any order.
        if (name.size() > 6 && head == "shift+") {
            mods.shift = true;
            name.remove_prefix(6);
        } else if (name.size() > 5 && head.substr(0, 5) == "ctrl+") {
            mods.ctrl = true;
            name.remove_prefix(5);
        } else if (name.size() > 4 && head.substr(0, 4) == "alt+") {
            mods.alt = true;
            name.remove_prefix(4);
        } else {
            break;
        }
    }
    // This comes before the lowering because case matters here: "A" implies Shift, "a" does not.
    if (name.size() == 1) return characterKey(name[0], mods);
    const std::optional<PhysicalKey> key = namedKey(lowered(name));
    if (!key) return std::nullopt;
    return biosKeyForKeyDown(*key, 0, mods).code;
}

}  // namespace host
