// Model and clip file names, and the path tests, in plain string code.
#include "arena/world/ModelNaming.h"

#include <cctype>
#include <cmath>

namespace {

// A text of exactly kMaxPatternPath characters still passes. The callers treat a longer one as not
// matching rather than as an error.
bool tooLong(const std::string& text) { return text.size() > kMaxPatternPath; }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool endsWith(const std::string& text, const std::string& suffix) {
    // The length test comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix. Case counts here, so callers pass text that is already lower case.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "/name/?$": the text ends with "/name" or "/name/".
bool endsWithFolder(const std::string& text, const std::string& name) {
    // The leading slash makes the name a whole path component: "x/loewe" matches "loewe", while
    // "x/myloewe" and a bare "loewe" do not.
    return endsWith(text, "/" + name) || endsWith(text, "/" + name + "/");
}

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string trimRightSlashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "^(assets/models/[^/]+)/([^/]+)\.glb$", case-insensitive.
bool splitModelFile(const std::string& path, std::string& folder, std::string& stem) {
    static const std::string root = "assets/models/";
    // A path no longer than the root has no folder or file to split off. On every false return,
    // folder and stem are left untouched.
    if (tooLong(path) || path.size() <= root.size()) return false;
    if (toLowerCopy(path.substr(0, root.size())) != root) return false;
    // The search starts behind the root, so the slash found ends the folder name; one directly at
    // root.size() would mean an empty name. "assets/models/wolf/Wolf_idle.glb" gives folder
    // "assets/models/wolf" and stem "Wolf_idle", with the case kept.
    const std::size_t slash = path.find('/', root.size());
    if (slash == std::string::npos || slash == root.size()) return false;
    const std::string file = path.substr(slash + 1);
    // A further slash means the file lies deeper than one folder, and four characters or fewer
    // leave no stem before ".glb".
    if (file.find('/') != std::string::npos || file.size() <= 4 || !endsWithNoCase(file, ".glb")) return false;
    folder = path.substr(0, slash);
    stem = file.substr(0, file.size() - 4);
    return true;
}

// "_(idle|walk|attack|dead|run|die)$", case-insensitive; the length of the match or 0.
std::size_t clipSuffixLength(const std::string& stem) {
    if (tooLong(stem)) return 0;
    // No entry is the ending of another, so at most one can match and their order does not matter.
    for (const char* suffix : {"_idle", "_walk", "_attack", "_dead", "_run", "_die"})
        if (endsWithNoCase(stem, suffix)) return std::string(suffix).size();
    return 0;
}

// The tier-named bodies whose files carry the folder's name.
bool belrokBody(const std::string& lowerLeaf) {
    return lowerLeaf == "belrok_body1" || lowerLeaf == "belrok_body2" || lowerLeaf == "belrok_body3";
}

}  // namespace

std::string toLowerCopy(std::string text) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string alnumLower(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace {

// alnumLower(text) == word, without making the lowered copy.
bool alnumLowerIs(const std::string& text, std::string_view word) {
    // k counts the letters of word matched so far. Separators in text are skipped, so "Versus
    // Tier-1" equals "versustier1"; word itself must already be lower case and alphanumeric.
    std::size_t k = 0;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c)) continue;
        if (k >= word.size() || static_cast<char>(std::tolower(c)) != word[k]) return false;
        ++k;
    }
    // Rejects a text that stops early: "neu" against "neuchar" ends with k at 3 of 7.
    return k == word.size();
}

}  // namespace

// The pointers returned refer to function statics, so they stay valid after the call and nobody
// frees them. Only a truly empty kind falls back to versus; one made of punctuation alone matches
// no word and gives null.
const std::string* gladiatorFamily(const std::string& kind) {
    static const std::string quenari = "quenari", belrok = "belrok", torvan = "torvan", versus = "versus";
    if (kind.empty()) return &versus;
    for (std::string_view word : {"quenari", "quenara", "neuchar", "neu", "quens"})
        if (alnumLowerIs(kind, word)) return &quenari;
    if (alnumLowerIs(kind, "belrok")) return &belrok;
    if (alnumLowerIs(kind, "torvan")) return &torvan;
    for (std::string_view word : {"versus", "versustier1", "versustier2", "versustier3"})
        if (alnumLowerIs(kind, word)) return &versus;
    return nullptr;
}

std::string gladiatorFolder(const std::string* family, const std::string& kind, int tier) {
    // Without a family the kind itself is the folder name and the tier is ignored.
    if (!family) return kind;
    const std::string t = std::to_string(tier);
    // This family has its own folder names: tier 3 is "neu", and any tier other than 2 or 3 takes
    // the tier 1 folder. The other families append the number as given, so belrok with 2 gives
    // "belrok_tier2".
    if (*family == "quenari") return tier == 3 ? "neu" : tier == 2 ? "quenari_tier2" : "quenari_tier1";
    return *family + "_tier" + t;
}

std::string stripLeadingSlashes(std::string text) {
    const std::size_t first = text.find_first_not_of('/');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Only text is lowered, so suffix must be passed in lower case or it cannot match.
bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    const std::size_t start = text.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(text[start + i]))) != suffix[i]) return false;
    return true;
}

std::string normaliseModelPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
    std::size_t lead = 0;
    while (lead < path.size() && std::isspace(static_cast<unsigned char>(path[lead]))) ++lead;
    path.erase(0, lead);
    // Backslashes are already turned by now, so a Windows path is found too. Lowering keeps the
    // length, so the position also holds in the original: "C:\game\Assets\Models\wolf" becomes
    // "Assets/Models/wolf".
    const std::size_t root = toLowerCopy(path).find("assets/models/");
    if (root != std::string::npos) path.erase(0, root);
    return stripLeadingSlashes(std::move(path));
}

// Keeps the order of first insertion. The linear scan suits the handful of names a candidate list
// holds.
void appendUnique(std::vector<std::string>& list, const std::string& item) {
    for (const std::string& existing : list)
        if (existing == item) return;
    list.push_back(item);
}

void appendClipFiles(std::vector<std::string>& list, const std::string& base) {
    appendUnique(list, base + "_idle.glb");
    appendUnique(list, base + "_walk.glb");
    appendUnique(list, base + "_attack.glb");
    appendUnique(list, base + "_dead.glb");
}

// Builds the list in three ways: fixed clip names for elephants, names derived from the stem for a
// model file, and names derived from the folder name for a folder. An empty path gives an empty
// list.
std::vector<std::string> clipFileCandidates(const std::string& path) {
    std::vector<std::string> list;
    const std::string n = normaliseModelPath(path);
    if (n.empty()) return list;
    const bool modelFile = endsWithNoCase(n, ".glb") || endsWithNoCase(n, ".fbx");

    // Tested before the general cases because these clips are named without a stem:
    // "assets/models/elefant/body.glb" gives "assets/models/elefant/idle.glb" and its siblings.
    if (isElephantModel(n)) {
        std::string d = trimRightSlashes(n);
        if (d.find('/') != std::string::npos && (endsWithNoCase(d, ".glb") || endsWithNoCase(d, ".fbx")))
            d = d.substr(0, d.rfind('/'));
        for (const char* clip : {"/idle.glb", "/walk.glb", "/attack.glb", "/idle2.glb"}) list.push_back(d + clip);
        return list;
    }

    if (n.back() != '/' && modelFile) {
        std::string folder, stem;
        if (splitModelFile(n, folder, stem)) {
            const std::string dir = lastComponent(folder);
            bool listed = true;
            if (const std::size_t cut = clipSuffixLength(stem); cut > 0)
                stem.resize(stem.size() - cut);
            else if (!tooLong(stem) && endsWithNoCase(stem, "_full"))
                stem.resize(stem.size() - 5);
            else
                listed = false;
            // Reached with listed set only when a clip or "_full" ending was cut:
            // "wolf/wolf_walk.glb" leaves "wolf" and lists all four wolf clips. A plain model name
            // goes on to the code below and lists just itself.
            if (listed) {
                // In these folders the clip files do not follow the stem that was cut, so the
                // folder decides the name instead.
                if (dir == "versus_tier3") stem = "versus";
                if (belrokBody(toLowerCopy(dir))) stem = toLowerCopy(dir);
                appendClipFiles(list, folder + "/" + stem);
                return list;
            }
        }
        // Serves paths splitModelFile refused, such as deeper folders. "props/a/lion_full.glb"
        // yields the four "props/a/lion" clips first and the file itself last; 9 is the length of
        // "_full.glb".
        if (endsWithNoCase(n, "_full.glb")) appendClipFiles(list, n.substr(0, n.size() - 9));
        appendUnique(list, n);
        return list;
    }

    std::string f = trimRightSlashes(n);
    std::string leaf = lastComponent(f);
    // A bare family folder stands for its first tier. Only a folder directly under the root is
    // redirected, and the case must match.
    if (f == "assets/models/" + leaf) {
        if (leaf == "torvan") f = "assets/models/torvan_tier1";
        else if (leaf == "belrok") f = "assets/models/belrok_tier1";
        else if (leaf == "versus") f = "assets/models/versus_tier1";
    }
    // Read again because f may have just changed: "assets/models/torvan" now leads to
    // "assets/models/torvan_tier1/torvan_tier1_idle.glb".
    leaf = lastComponent(f);
    std::string stem = leaf;
    if (leaf == "versus_tier3") stem = "versus";
    else if (belrokBody(toLowerCopy(leaf))) stem = toLowerCopy(leaf);
    // A numbered folder holds a model named after it, listed ahead of the clips:
    // "assets/models/12" starts with "assets/models/12/12.glb".
    if (allDigits(leaf)) list.push_back(f + "/" + leaf + ".glb");
    appendClipFiles(list, f + "/" + stem);
    return list;
}

bool isElephantModel(const std::string& path) {
    const std::string lower = toLowerCopy(path);
    // The slash ties the word to the start of a path component, in any case and with anything
    // after it.
    return contains(lower, "/elefant") || contains(lower, "/elephant");
}

float creatureYawOffset(const std::string& path, bool skip) {
    if (skip || tooLong(path)) return 0.0f;
    const std::string p = toLowerCopy(path);
    constexpr float kQuarterTurn = -1.5707964f;
    // The first match wins, so a path that names several creatures takes the offset of the
    // earliest test. The result is in radians.
    if (contains(p, "/loewe") || contains(p, "loewe_")) return 0.0f;
    if (contains(p, "/lionm") || contains(p, "lionm_")) return kQuarterTurn;
    if (contains(p, "/bear") || contains(p, "bear_")) return 0.0f;
    if (contains(p, "/wolf") || contains(p, "wolf_") || contains(p, "/tiger") || contains(p, "tiger_")) return kQuarterTurn;
    return 0.0f;
}

bool creaturePlaysInPlace(const std::string& path) {
    if (tooLong(path)) return false;
    const std::string p = toLowerCopy(path);
    // These are the same creatures isFolderCreatureModel turns away, by the same four tests.
    return contains(p, "/bear") || contains(p, "bear_") || contains(p, "/lionm") || contains(p, "lionm_");
}

bool isFolderCreatureModel(const std::string& path) {
    const std::string p = toLowerCopy(normaliseModelPath(path));
    if (p.empty() || tooLong(p) || endsWith(p, ".glb") || endsWith(p, ".fbx")) return false;
    // "assets/models/\d+/?$": a numbered folder.
    std::string bare = p;
    if (!bare.empty() && bare.back() == '/') bare.pop_back();
    // Counts digits backwards from the end. "assets/models/12/" has lost its slash, gives 2, and
    // leaves "assets/models/", which marks a numbered folder.
    std::size_t digits = 0;
    while (digits < bare.size() && std::isdigit(static_cast<unsigned char>(bare[bare.size() - 1 - digits]))) ++digits;
    if (digits > 0 && endsWith(bare.substr(0, bare.size() - digits), "assets/models/")) return false;
    if (contains(p, "/lionm") || contains(p, "lionm_") || contains(p, "/bear") || contains(p, "bear_")) return false;
    // loewe and elefant must be the last folder in full, while wolf and tiger need only begin a
    // component anywhere in the path.
    return endsWithFolder(p, "loewe") || endsWithFolder(p, "elefant") || contains(p, "/wolf") || contains(p, "/tiger");
}

bool isVegetationModel(const std::string& path) {
    const std::string p = toLowerCopy(path);
    // "grass" followed by digits and ".glb".
    for (std::size_t at = p.find("grass"); at != std::string::npos; at = p.find("grass", at + 1)) {
        std::size_t i = at + 5;
        const std::size_t digitsStart = i;
        while (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i]))) ++i;
        // i never exceeds p.size(), so compare cannot throw, and a short tail simply differs.
        // "grass12.glb" passes; "grass.glb" has no digits and fails.
        if (i > digitsStart && p.compare(i, 4, ".glb") == 0) return true;
    }
    // Must precede the word list: other grass files are refused even when their folder is called,
    // say, "tree".
    if (contains(p, "grass")) return false;
    for (const char* word : {"baum", "tree", "fir", "tanne", "pine", "spruce", "alan", "forest", "nadel", "busch",
                             "bush", "shrub", "strauch", "hecke", "berry", "foliage", "fern", "stumpf"})
        if (contains(p, word)) return true;
    return false;
}

float decorGroundOffset(const std::string& path, bool& found) {
    const std::string file = toLowerCopy(lastComponent(path));
    struct Offset {
        const char* file;
        float height;
    };
    static constexpr Offset kOffsets[] = {
        {"saeule1.glb", 6.3f}, {"baum.glb", 3.6f}, {"stumpf.glb", 1.7f}, {"krug.glb", 1.5f}, {"brunnen.glb", 0.9f}};
    // Only the file name is compared, so the folder plays no part. found is written on both ways
    // out and tells a missing entry from an offset of zero.
    for (const Offset& offset : kOffsets)
        if (file == offset.file) {
            found = true;
            return offset.height;
        }
    found = false;
    return 0.0f;
}

bool isTiledFloorTexture(const std::string& path) {
    if (tooLong(path)) return false;
    const std::string p = toLowerCopy(path);
    return contains(p, "arena_floor_ruv") || contains(p, "texture-pack-2-ground/textures/") || contains(p, "lavagestein");
}

int findRightHandBone(const std::vector<std::string>& nodeNames) {
    for (std::size_t i = 0; i < nodeNames.size(); ++i) {
        const std::string name = alnumLower(nodeNames[i]);
        // Whole names are compared, so "mixamorig:RightHand" and "Hand.R" match but
        // "RightHandThumb1" does not. The first matching node wins.
        if (name == "mixamorigrighthand" || name == "righthand" || name == "handr") return static_cast<int>(i);
    }
    return -1;
}

// Looser than findRightHandBone: other words may surround "right" and "hand", so finger bones have
// to be ruled out by name. The argument must already have gone through alnumLower.
bool isRightHandName(const std::string& alnumName) {
    if (!contains(alnumName, "hand") || !contains(alnumName, "right")) return false;
    for (const char* finger : {"thumb", "index", "middle", "ring", "pinky"})
        if (contains(alnumName, finger)) return false;
    return true;
}
