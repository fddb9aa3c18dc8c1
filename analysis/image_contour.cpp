// The tooth contour slots of image: thin doors onto the contour routines.
#include "analysis/contour.h"
#include "analysis/image.h"

resultSnake image::detectBorderFromPicture(quint8** zonGencive)
{
    return contour::detectBorder(zonGencive);
}

bool image::getSnakeMask(quint8** returnpicture, resultSnake* mRSnake)
{
    // A null snake still gets a mask call, made with a default-constructed resultSnake, but the
    // answer is then false whatever that call returns.
    if (!mRSnake) {
        contour::getSnakeMask(returnpicture, resultSnake());
        return false;
    }
    return contour::getSnakeMask(returnpicture, *mRSnake);
}

ushort image::findSnakePoint(
    ushort XorY, uint pivot, bool haut, bool bas, bool gauche, bool droite, resultSnake* mResultSnake)
{
    // The answer is an unsigned coordinate, so a missing snake is reported through
    // contour::SnakePointNotFound; a caller has to compare with that constant before using the
    // value as a position.
    if (!mResultSnake)
        return contour::SnakePointNotFound;
    return contour::findSnakePoint(XorY, pivot, haut, bas, gauche, droite, *mResultSnake);
}

int image::remplissage(quint8** picture, ushort seedX, ushort seedY, uchar newColor, uchar oldColor)
{
    return contour::remplissage(picture, seedX, seedY, newColor, oldColor);
}

resultSnake image::reduceResultSnake(resultSnake* originalSnake, float value)
{
    // The free function takes the snake by reference, so a null pointer must be caught here; it
    // gives a default-constructed snake and value goes unused.
    return originalSnake ? contour::reduceResultSnake(*originalSnake, value) : resultSnake();
}

QByteArray image::serializeResultSnake(const resultSnake& mResultSnake)
{
    return contour::serializeResultSnake(mResultSnake);
}

bool image::unserializeResultSnake(resultSnake* mResultSnake, QByteArray typeContour)
{
    return contour::unserializeResultSnake(mResultSnake, typeContour);
}

QList<QPoint> image::getSnakePoints(quint8** mask)
{
    return contour::getSnakePoints(mask);
}
