// Writes synthetic shade guides and captures.
//   kvsynth guides <folder>                  shade_data/ and shade_data_old/ for a first run
//   kvsynth guide <general|vita|vita-flag> <file>
//   kvsynth capture <standard|gum-other-end|no-gum|all-black|narrow> <folder>
//                                            photo_dent.bin, carte_dent.bin, matrice_calibration.bin, colour.png
#include "tools/synthetic/synthetic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace
{

// Returns the exit code for wrong usage, so that main can end with "return usage()".
int usage()
{
    QTextStream(stderr) << "usage: kvsynth guides <folder> | guide <general|vita|vita-flag> <file> | "
                           "capture <standard|gum-other-end|no-gum|all-black|narrow> <folder>\n";
    return 2;
}

// Replaces the whole file. Comparing the count with the size catches a short write as well as the
// -1 of a failed one.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Each command is matched by argument count and word together; whatever fits none of them
    // reaches the usage text at the end.
    if (args.size() == 2 && args[0] == QLatin1String("guides"))
        return synth::writeFirstRunGuides(args[1]) ? 0 : 1;
    if (args.size() == 3 && args[0] == QLatin1String("guide")) {
        synth::Guide g;
        if (args[1] == QLatin1String("general"))
            g = synth::generalGuide();
        else if (args[1] == QLatin1String("vita"))
            g = synth::vitaClassicalGuide(false);
        else if (args[1] == QLatin1String("vita-flag"))
            g = synth::vitaClassicalGuide(true);
        else
            return usage();
        // Exit code 1 is kept for files that could not be written, apart from the 2 of a wrong
        // command line.
        return g.write(args[2]) ? 0 : 1;
    }
    if (args.size() == 3 && args[0] == QLatin1String("capture")) {
        const QMap<QString, synth::Variant> variants = { { "standard", synth::Variant::Standard },
            { "gum-other-end", synth::Variant::GumOtherEnd }, { "no-gum", synth::Variant::NoGum },
            { "all-black", synth::Variant::AllBlack }, { "narrow", synth::Variant::NarrowTooth } };
        // Needed before value(), which would quietly return a default-made Variant for an unknown
        // name.
        if (!variants.contains(args[1]))
            return usage();
        // The name picks a scene, the scene gives a capture, and the capture already holds the
        // encoded bytes that are written below.
        const synth::Capture cap = synth::makeToothCapture(synth::sceneFor(variants.value(args[1])));
        const QString dir = args[2];
        if (!QDir().mkpath(dir))
            return 1;
        // The chain stops at the first failure and leaves the files written before it in the
        // folder. The PNG format follows from the file's suffix.
        const bool ok = writeFile(dir + "/photo_dent.bin", cap.photo_dent)
            && writeFile(dir + "/carte_dent.bin", cap.carte_dent)
            && writeFile(dir + "/matrice_calibration.bin", cap.matrice_calibration)
            && cap.colour.save(dir + "/colour.png");
        return ok ? 0 : 1;
    }
    return usage();
}
