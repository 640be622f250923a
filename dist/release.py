#!/usr/bin/env python3
"""The release's archives and records, the same bytes from every build of one commit.

    release.py zip ZIP DIR [NAME]
        zips the files under DIR, under NAME/ when given: names sorted, every
        time SOURCE_DATE_EPOCH's (in UTC), modes 0644 or 0755 by the owner's
        execute bit, no owner or extra fields, deflated at level 9
    release.py sbom OUT VERSION LOCK ARTIFACT...
        writes a CycloneDX 1.5 SBOM (JSON) of the artifacts: what each holds,
        the npm packages it ships from LOCK (web/package-lock.json) and the
        Debian tools that built it, by the versions dpkg-query gives, and the
        commit they were built from (SQX_SOURCE_COMMIT, where set)
    release.py embedded PAGE OUT
        writes to OUT the files that PAGE (sqx.html) holds as base64 data
        URLs (the WebAssembly), decoded, one after another
"""

import base64
import copy
import hashlib
import json
import os
import re
import subprocess
import sys
import time
import uuid
import zipfile


def source_date_epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if not value:
        sys.exit("release.py: SOURCE_DATE_EPOCH is not set")
    return int(value)


def write_zip(out, root, prefix=None):
    # DOS times start in 1980 and are kept in two-second steps.
    stamp = time.gmtime(max(source_date_epoch(), 315532800))[:6]
    files = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        files += [os.path.join(folder, name) for name in names]
    entries = sorted(
        (os.path.relpath(path, root).replace(os.sep, "/"), path) for path in files
    )
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(f"{prefix}/{name}" if prefix else name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below counts
            mode = 0o755 if os.stat(path).st_mode & 0o100 else 0o644
            info.external_attr = (0o100000 | mode) << 16
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def deb_version(package):
    result = subprocess.run(
        ["dpkg-query", "--show", "--showformat=${Version} ${Architecture}", package],
        capture_output=True,
        text=True,
        check=False,
    )
    if result.returncode != 0 or not result.stdout.strip():
        return None
    return result.stdout.split()


def deb_component(package, scope=None):
    found = deb_version(package)
    if found is None:
        return None
    version, arch = found
    component = {
        "type": "application" if scope is None else "library",
        "name": package,
        "version": version,
        "purl": f"pkg:deb/debian/{package}@{version}?arch={arch}",
        "bom-ref": f"pkg:deb/debian/{package}@{version}?arch={arch}",
    }
    if scope:
        component["scope"] = scope
    return component


def deb_depends(deb):
    """The package names in a .deb's Depends, without versions or alternatives' bars."""
    field = subprocess.run(
        ["dpkg-deb", "--field", deb, "Depends"], capture_output=True, text=True, check=True
    ).stdout
    names = []
    for part in field.replace("|", ",").split(","):
        name = part.split("(")[0].split(":")[0].strip()
        if name and name not in names:
            names.append(name)
    return sorted(names)


def npm_components(lock_path):
    """The npm packages the site ships: those of the lock that are not dev-only."""
    with open(lock_path, encoding="utf-8") as f:
        lock = json.load(f)
    components = []
    for path, entry in sorted(lock.get("packages", {}).items()):
        if not path.startswith("node_modules/") or entry.get("dev"):
            continue
        name = path.rsplit("node_modules/", 1)[1]
        purl_name = name.replace("@", "%40", 1) if name.startswith("@") else name
        purl = f"pkg:npm/{purl_name}@{entry['version']}"
        component = {
            "type": "library",
            "name": name,
            "version": entry["version"],
            "purl": purl,
            "bom-ref": purl,
        }
        if entry.get("license"):
            component["licenses"] = [{"license": {"id": entry["license"]}}]
        if entry.get("integrity", "").startswith("sha512-"):
            digest = base64.b64decode(entry["integrity"][len("sha512-") :]).hex()
            component["hashes"] = [{"alg": "SHA-512", "content": digest}]
        components.append(component)
    return components


# What each artifact holds beyond the game's own code, and the Debian tools
# that build it.
CONTENTS = {
    # The package's Depends (linked at run time from the system's packages).
    "deb": {"holds": [], "depends": True, "scope": "excluded",
            "tools": ["g++", "g++-12", "cmake", "dpkg-dev", "binutils", "gzip"]},
    "source": {"holds": [], "tools": ["git"]},
    "web": {"holds": [], "npm": True, "tools": ["emscripten", "nodejs", "librsvg2-bin", "python3"]},
    "windows": {
        # linked into sqx.exe: libstdc++, libgcc and winpthreads
        "holds": ["g++-mingw-w64-x86-64-posix", "mingw-w64-x86-64-dev"],
        "scope": "required",
        "tools": ["g++-mingw-w64-x86-64-posix", "binutils-mingw-w64-x86-64", "cmake", "python3"],
    },
}


def kind(name):
    if name.endswith(".deb"):
        return "deb"
    if name.endswith(".tar.gz"):
        return "source"
    if "windows" in name:
        return "windows"
    return "web"


def write_sbom(out, version, lock, artifacts):
    npm = npm_components(lock)
    components = []
    tools = {}
    for path in artifacts:
        name = os.path.basename(path)
        what = CONTENTS[kind(name)]
        ref = f"artifact:{name}"
        component = {
            "type": "file",
            "name": name,
            "version": version,
            "bom-ref": ref,
            "hashes": [{"alg": "SHA-256", "content": sha256(path)}],
        }
        holds = list(what["holds"])
        if what.get("depends"):
            holds += deb_depends(path)
        held = [deb_component(p, what.get("scope")) for p in holds]
        held = [c for c in held if c is not None]
        if what.get("npm"):
            held += copy.deepcopy(npm)
        if held:
            for c in held:
                c["bom-ref"] = f"{ref}/{c['bom-ref']}"
            component["components"] = held
        components.append(component)
        for tool in what["tools"]:
            found = deb_component(tool)
            if found is not None:
                tools[found["bom-ref"]] = found
    body = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(source_date_epoch())),
            "tools": {"components": [tools[k] for k in sorted(tools)]},
            "component": {
                "type": "application",
                "name": "sqx",
                "version": version,
                "bom-ref": f"sqx@{version}",
                "description": "Snurfle Quandrivex, a text-mode maze game",
                "licenses": [{"license": {"id": "MIT"}}],
            },
        },
        "components": components,
        "dependencies": [
            {"ref": f"sqx@{version}", "dependsOn": [c["bom-ref"] for c in components]}
        ],
    }
    commit = os.environ.get("SQX_SOURCE_COMMIT")
    if commit:
        body["metadata"]["component"]["properties"] = [{"name": "sqx:commit", "value": commit}]
    # The serial number is derived from everything else, so that the same
    # release gives the same SBOM.
    text = json.dumps(body, indent=2, sort_keys=True)
    serial = uuid.uuid5(uuid.NAMESPACE_URL, "sqx-sbom:" + hashlib.sha256(text.encode()).hexdigest())
    body["serialNumber"] = f"urn:uuid:{serial}"
    with open(out, "w", encoding="utf-8") as f:
        f.write(json.dumps(body, indent=2, sort_keys=True) + "\n")


def write_embedded(page, out):
    with open(page, encoding="utf-8") as f:
        text = f.read()
    with open(out, "wb") as f:
        for blob in re.findall(r"base64,([A-Za-z0-9+/]+=*)", text):
            f.write(base64.b64decode(blob) + b"\n")


def main(argv):
    if len(argv) in (3, 4) and argv[0] == "zip":
        write_zip(argv[1], argv[2], argv[3] if len(argv) == 4 else None)
    elif len(argv) == 3 and argv[0] == "embedded":
        write_embedded(argv[1], argv[2])
    elif len(argv) >= 5 and argv[0] == "sbom":
        write_sbom(argv[1], argv[2], argv[3], argv[4:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
