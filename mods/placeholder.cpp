// The mod-package runtime's sources join this folder's library one file each.
