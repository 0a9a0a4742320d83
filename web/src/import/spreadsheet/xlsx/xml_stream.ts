// A strict streaming XML reader over `sax`. Names lose their namespace prefix (`r:id` is
// `id`, `x:row` is `row`); only the five predefined entities and character references are
// decoded; a document type declaration refuses the whole workbook, so no entity is expanded.
import sax from 'sax';

export class DoctypeRefusal extends Error {}
/** A workbook part that cannot be read as it should be (broken XML, a missing part or string). */
export class UnreadablePartError extends Error {}
export class XmlError extends UnreadablePartError {}

export interface XmlHandlers {
  open?: (name: string, attributes: Record<string, string>) => void;
  close?: (name: string) => void;
  text?: (text: string) => void;
}

export interface XmlStream {
  write(text: string): void;
  end(): void;
}

const local_name = (name: string) => {
  const colon = name.indexOf(':');
  return colon < 0 ? name : name.slice(colon + 1);
};

export function xml_stream(handlers: XmlHandlers): XmlStream {
  const parser = sax.parser(true, { trim: false, normalize: false, position: false, strictEntities: true });
  parser.ondoctype = () => {
    throw new DoctypeRefusal('A workbook part declares a document type.');
  };
  parser.onerror = (error) => {
    throw new XmlError(error.message);
  };
  if (handlers.open) {
    const open = handlers.open;
    parser.onopentag = (tag) => {
      // Most tags carry no prefixed attribute: hand their attributes over as they are.
      let attributes = tag.attributes;
      for (const name in attributes) {
        if (name.includes(':')) {
          attributes = {};
          for (const [key, value] of Object.entries(tag.attributes)) attributes[local_name(key)] = value;
          break;
        }
      }
      open(local_name(tag.name), attributes);
    };
  }
  if (handlers.close) {
    const close = handlers.close;
    parser.onclosetag = (name) => close(local_name(name));
  }
  if (handlers.text) {
    parser.ontext = handlers.text;
    parser.oncdata = handlers.text;
  }
  return {
    write: (text) => {
      parser.write(text);
    },
    end: () => {
      parser.close();
    },
  };
}
