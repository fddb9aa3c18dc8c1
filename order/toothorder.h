#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Only these FDI numbers can be chosen as reference or production teeth: 11-17, 21-27,
// 31-37 and 41-47 (third molars never).
bool isSelectableTooth(int tooth);

// The teeth of an order and the values the order tab stores for them.
namespace ToothOrder
{

enum PickerType : unsigned char { Reference = 0, Production = 1 };

// A click on `tooth` in a picker of `toothType`. Returns false (nothing changes, nothing is
// emitted) for a tooth that cannot be chosen. Reference: the tooth becomes the only one, also
// when it already was. Production: a click on the main (first) tooth empties the selection,
// another tooth is removed when chosen and appended when not. Any other type toggles.
bool click(QList<int>* selection, int tooth, unsigned char toothType);
// The choosable numbers of a list, in its order.
QList<int> selectableOnly(const QList<int>& teeth);

// Column id_dent: reference tooth + 100 x main production tooth, 0 for a missing one.
int idDent(int referenceTooth, int productionTooth);
// Column listeDents: a signed 32-bit count, then the teeth, big-endian.
QByteArray listeDentsBytes(const QList<int>& teeth);
// The stored teeth; empty bytes are no teeth. Damaged bytes (short, a count beyond the data,
// trailing bytes) give no teeth and *ok false.
QList<int> listeDentsFromBytes(const QByteArray& bytes, bool* ok = nullptr);

// How the measured tooth is turned onto the production tooth: -1 across the arches, doubled
// across the sides (2 mirrors left-right, -1 top-bottom, -2 both, 1 nothing). A missing tooth
// (0) is in neither arch nor side.
int orientationFactor(int referenceTooth, int productionTooth);

// Whether a picker click rebuilds the preview: only with a reference tooth, and not for a
// further production tooth added or removed.
bool previewFollowsClick(const QList<int>& reference, const QList<int>& production, int tooth, unsigned char toothType);

// Which teeth a preview still lacks.
enum class MissingTeeth { None, Reference, Production, Both };
MissingTeeth missingTeeth(int referenceTooth, int productionTooth);

// The note for the laboratory: at most 200 characters, not ending with a tab or a line feed.
constexpr int NoteLimit = 200;
bool noteAccepted(const QString& note);

} // namespace ToothOrder

// The stored translucency request exigenceTrans: a step of ten (-30 ... 30) plus a units digit,
// +1 or -1 (the sign of the step) when the translucency box is ticked.
namespace Translucency
{

constexpr int Limit = 30;
inline int step(int value)
{
    return value / 10 * 10;
}
inline bool ticked(int value)
{
    return value % 10 != 0;
}
int plus(int value);
int minus(int value);
// Ticking adds the units digit (keeping a digit already there); clearing drops it.
int tick(int value);
inline int untick(int value)
{
    return step(value);
}
// The threshold the measured map is recomputed at.
inline double threshold(int value)
{
    return value / 100.0;
}
// Text of the step button: "+0", "+3", "-2"; empty while the box is ticked.
QString buttonText(int value);

} // namespace Translucency
