#pragma once

#include <QByteArray>
#include <QString>

// Protects small secrets (mail passwords, credentials) for the current user
// account: AES-256-GCM under a random key kept in a file that only this
// account may read, in its configuration folder. A protected blob is
//   "KVSS" | version (1 byte) | nonce (12 bytes) | ciphertext | tag (16 bytes)
// and the five header bytes are authenticated with the data. The version byte
// is never a valid start of a zlib stream, so a blob can never be mistaken
// for qCompress output.
class SecretStore
{
public:
    static constexpr int KeySize = 32;
    static constexpr int NonceSize = 12;
    static constexpr int TagSize = 16;
    static constexpr char FormatVersion = 1;

    // The key file of the current account (created on first protect).
    static QString keyFilePath();

    // Whether blob carries the protected form's marker (it may still fail to open).
    static bool isProtected(const QByteArray& blob);

    // Encrypts clear into *blob. False (and *error) when no key can be had.
    static bool protect(const QByteArray& clear, QByteArray* blob, QString* error = nullptr);

    // Decrypts blob into *clear. False (and *error) for a blob that is not
    // ours, damaged, tampered with, or made under another account's key;
    // *clear is then left empty.
    static bool unprotect(const QByteArray& blob, QByteArray* clear, QString* error = nullptr);

    // Text helpers for secrets kept in text columns: "kvss:" + base64 of the blob.
    static bool protectText(const QString& clear, QString* text, QString* error = nullptr);
    static bool unprotectText(const QString& text, QString* clear, QString* error = nullptr);
    static bool isProtectedText(const QString& text);
};
