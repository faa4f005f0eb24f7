// Faces found through fontconfig: the description's family (or the generic
// family its pitch and family byte names), weight and slant, scalable faces
// only, with fontconfig's word on styles to synthesise.
#include "font_locate.h"

#include "compat_services.h"
#include "own_thread.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

namespace compat_font {
namespace {

// Fontconfig's set-up reads every configuration file and font cache (over
// ten milliseconds). It starts on a thread of its own once the display is
// open, and runs while the window and its GL drawable are made; a thread
// started before then would make the C library lock every character that
// the window's input-method set-up reads. With no display opened first, or
// no thread to be had, it is done at the first search on the calling
// thread. It is shut down at exit so a leak checker sees none of its tables.
class FontconfigSession {
public:
    void startBeside()
    {
        if (tried_ || worker_.joinable())
            return;
        worker_.start([this] { initialised_ = FcInit() == FcTrue; });
    }
    bool ready()
    {
        if (worker_.joinable()) {
            worker_.join();
            tried_ = true;
        }
        if (!tried_) {
            tried_ = true;
            initialised_ = FcInit() == FcTrue;
        }
        return initialised_;
    }
    ~FontconfigSession()
    {
        if (worker_.joinable())
            worker_.join();
        if (initialised_)
            FcFini();
    }

private:
    compat::OwnThread worker_;
    bool tried_ = false;
    bool initialised_ = false; // written by the worker until it is joined
};

FontconfigSession& session()
{
    static FontconfigSession instance;
    return instance;
}

const bool g_startsWithTheDisplay = (compatWhenDisplayOpens([] { session().startBeside(); }), true);

// The family asked for when the description names none.
const char* genericFamily(BYTE pitchAndFamily)
{
    switch (pitchAndFamily & 0xF0) {
    case 0x10: return "serif";      // FF_ROMAN
    case 0x30: return "monospace";  // FF_MODERN
    case 0x40: return "cursive";    // FF_SCRIPT
    case 0x50: return "fantasy";    // FF_DECORATIVE
    default: break;
    }
    if ((pitchAndFamily & 0x03) == 1) // FIXED_PITCH
        return "monospace";
    return "sans-serif";
}

} // namespace

bool locateFace(const LOGFONTA& desc, FaceLocation& location)
{
    location = FaceLocation{};
    if (!session().ready())
        return false;

    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, desc.lfFaceName, LF_FACESIZE);
    const char* family = name[0] ? name : genericFamily(desc.lfPitchAndFamily);

    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    const LONG weight = desc.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(desc.lfWeight, 1000);
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(double(weight)));
    FcPatternAddInteger(pattern, FC_SLANT, desc.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;

    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        location.file = reinterpret_cast<const char*>(path);
    FcPatternGetInteger(match, FC_INDEX, 0, &location.index);
    // Fontconfig says when a style has to be synthesised (bold or slant).
    FcBool bold = FcFalse;
    location.embolden = FcPatternGetBool(match, FC_EMBOLDEN, 0, &bold) == FcResultMatch && bold;
    FcMatrix* fm = nullptr;
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &fm) == FcResultMatch && fm &&
        (fm->xx != 1 || fm->xy != 0 || fm->yx != 0 || fm->yy != 1)) {
        location.transformed = true;
        location.xx = fm->xx;
        location.xy = fm->xy;
        location.yx = fm->yx;
        location.yy = fm->yy;
    }
    FcPatternDestroy(match);
    return !location.file.empty();
}

} // namespace compat_font
