#!/bin/sh
# Signs one Windows file in place with the vendor's certificate (Authenticode, SHA-256), as
# docs/shipping.md describes: VELTRISCA_SIGN_PKCS12 (the certificate and its key),
# VELTRISCA_SIGN_PASSWORD_FILE (its password, if any), VELTRISCA_SIGN_TIMESTAMP_URL (an RFC 3161
# server, if any); package.cmake sets VELTRISCA_SIGN_DESCRIPTION and VELTRISCA_SIGN_URL.
# The password is read from a file so that it never appears on a command line.
set -eu
file=$1
set -- sign -pkcs12 "$VELTRISCA_SIGN_PKCS12" -h sha256
if [ -n "${VELTRISCA_SIGN_PASSWORD_FILE:-}" ]; then set -- "$@" -readpass "$VELTRISCA_SIGN_PASSWORD_FILE"; fi
if [ -n "${VELTRISCA_SIGN_DESCRIPTION:-}" ]; then set -- "$@" -n "$VELTRISCA_SIGN_DESCRIPTION"; fi
if [ -n "${VELTRISCA_SIGN_URL:-}" ]; then set -- "$@" -i "$VELTRISCA_SIGN_URL"; fi
if [ -n "${VELTRISCA_SIGN_TIMESTAMP_URL:-}" ]; then set -- "$@" -ts "$VELTRISCA_SIGN_TIMESTAMP_URL"; fi
rm -f "$file.signed"
osslsigncode "$@" -in "$file" -out "$file.signed" >/dev/null
mv -f "$file.signed" "$file"
