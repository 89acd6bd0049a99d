# The README as the Debian package installs it, for players: without the
# pictures, the build from source, the contributors' pages and the links to
# files the package does not ship (those to a place on the page stay as text).
/^!\[/d
/^\*\*From source\.\*\*/,/^## Keys/{/^## Keys/!d}
/^## More/,$c\
Skarvel is free software under the MIT licence: see\
/usr/share/doc/skarvel/copyright.
s/ \?(\[[^]]*\]([^h#)][^)]*))//g
s/\[\([^]]*\)\](#[^)]*)/\1/g
s/this guide in `\/usr\/share\/doc\/skarvel\/`/this guide, README.md.gz, in `\/usr\/share\/doc\/skarvel\/`/
