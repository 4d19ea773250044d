#include "IwIgesLayouts.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

constexpr int kAny = 9999; // the highest form number

// Entities the translator makes geometry of: their counts and numbers. The rational B-splines (126, 128)
// are checked apart, their counts being sums of their indices and degrees.
constexpr IwIgesLayout kTranslated[] = {
    {100, 0, kAny, 0, true, "r*7"},                                       // circular arc
    {102, 0, kAny, 0, true, "A [A p]"},                                   // composite curve
    {104, 0, kAny, 0, true, "r*11"},                                      // conic arc
    {106, 1, 13, 1, true, "i A r [A r r]"},                               // copious data: pairs at a common z
    {106, 1, 13, 2, true, "i A [A r*3]"},                                 // triples
    {106, 1, 13, 3, true, "i A [A r*6]"},                                 // sextuples
    {106, 63, 63, 1, true, "i A r [A r r]"},                              // closed planar curve
    {106, 63, 63, 2, true, "i A [A r*3]"},                                //
    {106, 63, 63, 3, true, "i A [A r*6]"},                                //
    {108, 0, kAny, 0, true, "r r r r p r r r r"},                         // plane
    {110, 0, kAny, 0, true, "r*6"},                                       // line
    {112, 0, kAny, 0, true, "i i i A [A+1 r] [A r*12] r*12"},             // parametric spline curve
    {114, 0, kAny, 0, true, "i i A B [A+1 r] [B+1 r] [A [B r*48] r*48]"}, // parametric spline surface
    {116, 0, kAny, 0, true, "r r r p"},                                   // point
    {118, 0, kAny, 0, true, "p p i i"},                                   // ruled surface
    {120, 0, kAny, 0, true, "p p r r"},                                   // surface of revolution
    {122, 0, kAny, 0, true, "p r r r"},                                   // tabulated cylinder
    {123, 0, kAny, 0, true, "r r r"},                                     // direction
    {124, 0, kAny, 0, true, "r*12"},                                      // transformation matrix
    {130, 0, kAny, 0, true, "p i p i i r*9"},                             // offset curve
    {140, 0, kAny, 0, true, "r r r r p"},                                 // offset surface
    {141, 0, kAny, 0, true, "i i p A [A p i B [B p]]"},                   // boundary
    {142, 0, kAny, 0, true, "i p p p i"},                                 // curve on a parametric surface
    {143, 0, kAny, 0, true, "i p A [A p]"},                               // bounded surface
    {144, 0, kAny, 0, true, "p i A p [A p]"},                             // trimmed surface
    {186, 0, kAny, 0, true, "p i A [A p i]"},                             // manifold solid B-rep object
    {190, 0, kAny, 0, true, "p p p"},                                     // plane surface
    {192, 0, kAny, 0, true, "p p r p"},                 // right circular cylindrical surface
    {194, 0, kAny, 0, true, "p p r r p"},               // right circular conical surface
    {196, 0, kAny, 0, true, "p r p"},                   // spherical surface
    {198, 0, kAny, 0, true, "p p r r p"},               // toroidal surface
    {308, 0, kAny, 0, true, "i x A [A p]"},             // subfigure definition
    {402, 1, 1, 0, true, "A [A p]"},                    // group
    {402, 7, 7, 0, true, "A [A p]"},                    // group without back pointers
    {402, 14, 15, 0, true, "A [A p]"},                  // ordered groups
    {408, 0, kAny, 0, true, "p r r r r"},               // singular subfigure instance
    {502, 0, kAny, 0, true, "A [A r r r]"},             // vertex list
    {504, 0, kAny, 0, true, "A [A p p i p i]"},         // edge list
    {508, 0, kAny, 0, true, "A [A i p i i B [B i p]]"}, // loop
    {510, 0, kAny, 0, true, "p A i [A p]"},             // face
    {514, 0, kAny, 0, true, "A [A p i]"},               // shell
};

// Entities the translator reads and makes no geometry of: their counts alone.
constexpr IwIgesLayout kCounted[] = {
    {106, 20, 40, 0, false, "i A r [A r r]"},                    // centre, section and witness lines
    {136, 0, kAny, 0, false, "i A [A p] x"},                     // finite element
    {180, 0, kAny, 0, false, "A [A i]"},                         // boolean tree
    {184, 0, kAny, 0, false, "A [A p] [A p]"},                   // solid assembly
    {208, 0, kAny, 0, false, "r r r r p A [A p]"},               // flag note
    {210, 0, kAny, 0, false, "p A [A p]"},                       // general label
    {212, 0, kAny, 0, false, "A [A i r r i r r i i r r r x]"},   // general note
    {214, 0, kAny, 0, false, "A r r r r r [A r r]"},             // leader (arrow)
    {228, 0, kAny, 0, false, "p A [A p] B [B p]"},               // general symbol
    {230, 0, kAny, 0, false, "p i r r r r r A [A p]"},           // sectioned area
    {304, 2, 2, 0, false, "A [A r] x"},                          // line font definition: pattern
    {310, 0, kAny, 0, false, "i x i i A [A i i i B [B i i i]]"}, // text font definition
    {316, 0, kAny, 0, false, "A [A x x r]"},                     // units data
    {320, 0, kAny, 0, false, "i x A [A p] i x p B [B p]"},       // network subfigure definition
    {322, 0, 0, 0, false, "x i A [A i i i]"},                    // attribute table definition
    {322, 1, 1, 0, false, "x i A [A i i B1 [B x]]"},             // the same with values
    {322, 2, 2, 0, false, "x i A [A i i B1 [B x p]]"},           // with values and their text templates
    {402, 3, 3, 0, false, "A B [A p] [B p]"},                    // views visible
    {402, 5, 5, 0, false, "A [A p r r r p i p]"},                // entity label display
    {402, 9, 9, 0, false, "i A p [A p]"},                        // single parent
    {402, 12, 12, 0, false, "A [A x p]"},                        // external reference file index
    {404, 0, 0, 0, false, "A [A p r r] B [B p]"},                // drawing
    {404, 1, 1, 0, false, "A [A p r r r] B [B p]"},              // drawing with rotated views
    {406, 0, kAny, 0, false, "A [A x]"},                         // property
    {412, 0, kAny, 0, false, "p r r r r i i r r r A i [A i]"},   // rectangular array subfigure
    {414, 0, kAny, 0, false, "p i r r r r r r A i [A i]"},       // circular array subfigure
    {420, 0, kAny, 0, false, "p r r r r r r i x p A [A p]"},     // network subfigure instance
};

constexpr bool ByType(const IwIgesLayout& a, const IwIgesLayout& b) {
    return a.type < b.type;
}

static_assert(std::is_sorted(std::begin(kTranslated), std::end(kTranslated), ByType));
static_assert(std::is_sorted(std::begin(kCounted), std::end(kCounted), ByType));

template <size_t N>
const IwIgesLayout* Find(const IwIgesLayout (&table)[N], int64_t type, int64_t form, int64_t first) {
    const IwIgesLayout key{static_cast<int>(type), 0, 0, 0, false, ""};
    for (const IwIgesLayout* layout = std::lower_bound(std::begin(table), std::end(table), key, ByType);
         layout != std::end(table) && layout->type == type; ++layout) {
        if (layout->formFrom <= form && form <= layout->formTo &&
            (layout->selector == 0 || layout->selector == first)) {
            return layout;
        }
    }
    return nullptr;
}

} // namespace

const IwIgesLayout* iwiges_FindLayout(int64_t type, int64_t form, int64_t first) {
    const IwIgesLayout* layout = Find(kTranslated, type, form, first);
    return layout != nullptr ? layout : Find(kCounted, type, form, first);
}
